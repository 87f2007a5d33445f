# Host-side interoperability checks of the built program under Wine: the
# transform commands against md5sum, sha1sum, gzip, base64, openssl and xz,
# /zip and /unzip against Info-ZIP, 7z and Python's zipfile, and preference
# files against Python's UTF-16 decoder and configparser.
add_test(NAME transforms_interop COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/transforms.sh $<TARGET_FILE:batkit>)
set_tests_properties(transforms_interop PROPERTIES SKIP_RETURN_CODE 77)

find_program(BATKIT_PYTHON3 NAMES python3)
if(BATKIT_PYTHON3)
    add_test(NAME zip_interop COMMAND ${BATKIT_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/zip_interop.py $<TARGET_FILE:batkit>)
    set_tests_properties(zip_interop PROPERTIES SKIP_RETURN_CODE 77)
    add_test(NAME preference_interop
             COMMAND ${BATKIT_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/preference_interop.py $<TARGET_FILE:batkit>)
endif()
