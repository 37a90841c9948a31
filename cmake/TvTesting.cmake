# How every CTest test is declared: with a time limit, so that a hang fails
# the run instead of stopping it. The limits are generous (a slow, shared
# machine still passes); they say "hung", not "slow".

# One test case (a discovered GoogleTest case, a Qt test program, a script).
set(TV_TEST_TIMEOUT 300)
# A whole GoogleTest program run as one test under Wine (cross builds).
set(TV_TEST_PROGRAM_TIMEOUT 1800)

# tv_add_test(NAME LABEL COMMAND... [ENVIRONMENT VAR=VALUE] [TIMEOUT SECONDS])
function(tv_add_test name label)
  cmake_parse_arguments(PARSE_ARGV 2 TEST "" "TIMEOUT" "COMMAND;ENVIRONMENT")
  if(NOT TEST_TIMEOUT)
    set(TEST_TIMEOUT ${TV_TEST_TIMEOUT})
  endif()
  add_test(NAME ${name} COMMAND ${TEST_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT ${TEST_TIMEOUT})
  if(TEST_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${TEST_ENVIRONMENT}")
  endif()
endfunction()

# tv_add_gtest(TARGET LABEL [ENVIRONMENT VAR=VALUE]): a GoogleTest program;
# cross builds run it whole under the emulator rather than listing its tests
# at build time.
function(tv_add_gtest target label)
  cmake_parse_arguments(PARSE_ARGV 2 TEST "" "" "ENVIRONMENT")
  if(CMAKE_CROSSCOMPILING)
    tv_add_test(${target} ${label} COMMAND ${target} ENVIRONMENT ${TEST_ENVIRONMENT}
                TIMEOUT ${TV_TEST_PROGRAM_TIMEOUT})
  else()
    set(properties LABELS ${label} TIMEOUT ${TV_TEST_TIMEOUT})
    if(TEST_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT "${TEST_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()
