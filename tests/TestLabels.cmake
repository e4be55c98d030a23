# The tests' labels, by name: read by ctest once every test program's tests are discovered
# (tests/CMakeLists.txt names the programs in SK_TEST_PROGRAMS). `make test` runs them all;
# `make test-web` leaves out native-only; `ctest -L window` or `ctest -LE slow` pick others.
#
#   native-only  needs what the web build's node run lacks: AudioWave plays a tone in a child
#                process of the test program (std::system); the bounded-reading tests make a named
#                pipe and read /dev/zero, which node's file layer (what the tests run on, not what a
#                page has) reports as plain files.
#   window       draws through a GL window or framebuffer (SDL's offscreen driver and Mesa natively).
#   slow         takes seconds on its own.
set(_sk_labels
    native-only
    "^AudioWave|^TextFileTest\\.ReadsRegularFilesUpToTheBoundAndRefusesTheRest$|^LevelFileTest\\.OnlyRegularFilesOfASaneSize$|^BuildListTest\\.AListNamingAPipeIsRefusedNotWaitedOn$|^ReplayFormatTest\\.LoadReadsRegularFilesOnly$"
    window
    "^RenderTest\\.|^WindowFramesTest\\.|^ReplayTest\\.AReplayedFrameLooksLikeTheRecordedOne$|^ReplayTest\\.WindowRunWithTouchesAndVaryingFrameTimesReplaysHeadless$"
    slow
    "^BalanceTest\\.|^WindowFramesTest\\.ThousandFramesInARowAllShowTheGround$|^ReplayTest\\.WindowRunWithTouchesAndVaryingFrameTimesReplaysHeadless$|^DecimalText\\.AgreesWithTheStandardLibrary$|^FlowTest\\.KilledAtRandomMomentsTheStoreKeepsEveryEarningAndPurchase$|^RenderTest\\.StillSceneDrawsTheSameFrameAcrossTheDropOfEmptyBatches$")

foreach(_sk_program IN LISTS SK_TEST_PROGRAMS)
  foreach(_sk_test IN LISTS ${_sk_program}_TESTS)
    set(_sk_test_labels)
    set(_sk_rest ${_sk_labels})
    while(_sk_rest)
      list(POP_FRONT _sk_rest _sk_label _sk_pattern)
      if(_sk_test MATCHES "${_sk_pattern}")
        list(APPEND _sk_test_labels ${_sk_label})
      endif()
    endwhile()
    if(_sk_test_labels)
      set_tests_properties("${_sk_test}" PROPERTIES LABELS "${_sk_test_labels}")
    endif()
  endforeach()
endforeach()
