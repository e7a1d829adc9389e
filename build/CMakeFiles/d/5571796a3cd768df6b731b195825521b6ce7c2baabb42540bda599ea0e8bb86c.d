tests/pi_test_support_autogen/timestamp: \
  /usr/share/cmake-3.25/Modules/GoogleTest.cmake \
  /work/main/tests/CMakeLists.txt \
  /work/main/tests/support/dbtest.cpp \
  /work/main/tests/support/dbtest.h \
  /work/main/tests/support/main.cpp \
  /usr/bin/cmake
