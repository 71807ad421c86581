# Bytes as a stream of serialised texts, variants, compact integers and tree nodes.
corvanta_fuzzer(mstring_stream SOURCES ${CMAKE_CURRENT_LIST_DIR}/mstring_stream_fuzz.cpp DEPS corvanta_foundation)
