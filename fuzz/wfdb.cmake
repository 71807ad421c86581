# PhysioNet WFDB headers and annotation files: written by many tools over decades, read as they come.
corvanta_fuzzer(wfdb SOURCES ${CMAKE_CURRENT_LIST_DIR}/wfdb_fuzz.cpp DEPS corvanta_files)
