# Vimo's version numbers are decimal ("9", "9.5", "10.1"): the programs compare them as numbers with
# the server's version record, so the configure step refuses anything else.
function(vimo_check_version value)
  if(NOT "${value}" MATCHES "^[0-9]+(\\.[0-9]+)?$")
    message(FATAL_ERROR "VIMO_PROGRAM_VERSION must be a decimal number such as 9 or 9.5, not '${value}'")
  endif()
endfunction()

# Run as a script (cmake -DVALUE=... -P cmake/VimoVersion.cmake) it checks one value.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED VALUE)
  vimo_check_version("${VALUE}")
endif()
