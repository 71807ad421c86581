# The record buffer reading a .cardio sample area: any bytes, read, searched and re-headed.
corvanta_fuzzer(filebuffer SOURCES ${CMAKE_CURRENT_LIST_DIR}/filebuffer_fuzz.cpp DEPS corvanta_signal)
