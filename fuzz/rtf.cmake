# The RTF reader: help texts and report templates come from files anyone can edit.
corvanta_fuzzer(rtf SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtf_fuzz.cpp DEPS corvanta_rtf Qt6::Gui)
