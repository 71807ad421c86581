# The attachment's bytes: command-protocol reports (short and long) and stream frames.
corvanta_fuzzer(device_link SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_link_fuzz.cpp DEPS corvanta_device)
