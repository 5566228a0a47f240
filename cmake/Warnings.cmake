# Common warning set for every first-party target.
function(zoruvuda_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
                                           -Wnon-virtual-dtor -Wimplicit-fallthrough)
  if(ZORUVUDA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
