tests/test_server_autogen/timestamp: \
  /usr/share/cmake-3.25/Modules/GoogleTest.cmake \
  /work/main/tests/CMakeLists.txt \
  /work/main/tests/server/schema_test.cpp \
  /usr/bin/cmake
