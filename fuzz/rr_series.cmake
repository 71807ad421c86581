# R-R series from text: chest-strap and Holter exports, then the indices and charts computed from them.
corvanta_fuzzer(rr_series SOURCES ${CMAKE_CURRENT_LIST_DIR}/rr_series_fuzz.cpp DEPS corvanta_hrv)
