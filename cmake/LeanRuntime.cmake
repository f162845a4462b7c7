# orv_lean_cxx_runtime(target): the target carries the little of the C++ runtime it uses,
# instead of mapping the whole shared libstdc++ (about 1 MiB resident, and most of a short
# program's start). Sanitizer builds keep the shared runtime, whose allocation functions the
# sanitizers replace.
function(orv_lean_cxx_runtime target)
  if(NOT ORV_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
endfunction()
