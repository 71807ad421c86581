# The HTTP response reader: whatever a server sends, in whatever pieces.
corvanta_fuzzer(http_response SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_response_fuzz.cpp DEPS corvanta_update)
