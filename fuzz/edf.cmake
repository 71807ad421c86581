# EDF files: recordings made by other programs and machines, often damaged or cut short.
corvanta_fuzzer(edf SOURCES ${CMAKE_CURRENT_LIST_DIR}/edf_fuzz.cpp DEPS corvanta_files)
