# The .cardio header: recordings come from other computers, old versions and damaged disks.
corvanta_fuzzer(cardio_header SOURCES ${CMAKE_CURRENT_LIST_DIR}/cardio_header_fuzz.cpp DEPS corvanta_files)
