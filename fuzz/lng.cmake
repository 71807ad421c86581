# Bytes as a language file: the container, the signature, the names and the entries.
corvanta_fuzzer(lng SOURCES ${CMAKE_CURRENT_LIST_DIR}/lng_fuzz.cpp DEPS corvanta_i18n)
