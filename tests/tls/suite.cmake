# The TLS client layer's own test: a host-side script runs tlsfetch.exe (a
# test tool over the program's TLS layer) and batkit.exe against local TLS
# servers with a certificate authority made at test time, trusted only in a
# Wine prefix of the test's own.
add_test(NAME tls COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run.sh ${CMAKE_BINARY_DIR})
set_tests_properties(tls PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
