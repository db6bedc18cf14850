# Checks that the build refuses malformed profiles with a message naming the key at fault.
#   cmake -DVL_SOURCE_DIR=<repo> -DVL_WORK_DIR=<scratch folder> -P profile_test.cmake
# Each case starts from the dev profile, replaces one line, and reads the result the way the build
# does (in a child cmake, since a refused profile stops the reader with a fatal error).

if(DEFINED VL_READ_PROFILE)
  include(${VL_SOURCE_DIR}/cmake/profile.cmake)
  vl_read_profile("${VL_READ_PROFILE}")
  message(STATUS "profile accepted")
  return()
endif()

file(READ ${VL_SOURCE_DIR}/config/dev.env dev_text)
file(MAKE_DIRECTORY ${VL_WORK_DIR})

set(failures 0)

# Writes the dev profile with KEY's line replaced by REPLACEMENT ("" empties the line), reads it with
# profile name PROFILE, and checks whether it was accepted and what the output says.
function(check_case name profile key replacement expect_accepted expect_text)
  # Whole-text replacement: the profile's comments may hold ";", which CMake lists would split.
  string(REGEX REPLACE "(^|\n)${key}=[^\n]*" "\\1${replacement}" text "${dev_text}")
  set(file ${VL_WORK_DIR}/${name}.env)
  file(WRITE ${file} "${text}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DVL_SOURCE_DIR=${VL_SOURCE_DIR} -DVL_PROFILE=${profile} -DVL_READ_PROFILE=${file}
            -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  string(REGEX REPLACE "[ \t\n]+" " " all "${all}")
  if(status EQUAL 0)
    set(accepted TRUE)
  else()
    set(accepted FALSE)
  endif()
  if(NOT accepted STREQUAL expect_accepted)
    message(SEND_ERROR "${name}: accepted=${accepted}, expected ${expect_accepted}: ${all}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
    return()
  endif()
  string(FIND "${all}" "${expect_text}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${name}: output lacks '${expect_text}': ${all}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
    return()
  endif()
  message(STATUS "ok: ${name}")
endfunction()

# The dev profile itself is accepted.
check_case(dev_as_shipped dev NONE "" TRUE "profile accepted")

# Each malformed value is refused, naming its key.
check_case(start_url_missing dev VL_START_URL "" FALSE "VL_START_URL is missing")
check_case(start_url_not_a_url dev VL_START_URL "VL_START_URL=velmora desktop" FALSE "VL_START_URL must be")
check_case(start_url_wrong_path dev VL_START_URL "VL_START_URL=http://127.0.0.1:8787/app/" FALSE
  "VL_START_URL must end with the path /desktop/")
check_case(start_url_off_suite dev VL_START_URL "VL_START_URL=http://127.0.0.9:8787/desktop/" FALSE
  "VL_START_URL must be on the suite domain")
check_case(start_url_http_outside_loopback dev VL_START_URL "VL_START_URL=http://velmora.app/desktop/" FALSE
  "VL_START_URL must be an https URL or an http URL on a loopback address")
# A release build takes the dev profile's plain-HTTP loopback addresses for nothing.
check_case(release_refuses_plain_http release NONE "" FALSE
  "VL_START_URL must be an https URL, got 'http://127.0.0.1:8787/desktop/'")
check_case(suite_domain_upper_case dev VL_SUITE_DOMAIN "VL_SUITE_DOMAIN=Velmora.App" FALSE
  "VL_SUITE_DOMAIN must be a lower-case host name")
check_case(partner_host_with_path dev VL_PARTNER_HOST "VL_PARTNER_HOST=127.0.0.3/x" FALSE
  "VL_PARTNER_HOST must be a lower-case host name")
check_case(store_host_empty dev VL_STORE_HOST "VL_STORE_HOST=" FALSE "VL_STORE_HOST is missing")
check_case(update_endpoint_placeholder dev VL_UPDATE_ENDPOINT "VL_UPDATE_ENDPOINT=<publisher: endpoint>" FALSE
  "VL_UPDATE_ENDPOINT still holds a placeholder")
check_case(pubkey_short dev VL_UPDATE_PUBKEY "VL_UPDATE_PUBKEY=dW50cnVzdGVk" FALSE
  "VL_UPDATE_PUBKEY must be 152 characters")
check_case(malformed_line dev VL_API_BASE "VL_API_BASE http://127.0.0.1:8787/api" FALSE
  "malformed line 'VL_API_BASE http://127.0.0.1:8787/api'")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} profile case(s) failed")
endif()
