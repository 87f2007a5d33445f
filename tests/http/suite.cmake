# /download against real HTTP servers on loopback (python3, nginx, busybox;
# scripts/deps/http.packages).
add_test(NAME http_interop COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/interop.sh $<TARGET_FILE:batkit>)
set_tests_properties(http_interop PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
