# Bytes as a container file: the length word, the older marker form, decompression, the tree reader.
corvanta_fuzzer(container SOURCES ${CMAKE_CURRENT_LIST_DIR}/container_fuzz.cpp DEPS corvanta_foundation)
