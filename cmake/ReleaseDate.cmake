# The release date and time of this version, from its entry in CHANGELOG.md
# (its heading, whose form packaging/release-heading.sh gives). The manual
# page shows the date, and every time stamp of the packages is that time,
# unless the environment sets SOURCE_DATE_EPOCH: the sources carry it, so a
# package made from a git checkout and one made from the source tarball
# have the same bytes, whatever repository surrounds them and whoever owns
# them.

include_guard(GLOBAL)

# Sets SCHEDA_RELEASE_DATE (YYYY-MM-DD) and SCHEDA_RELEASE_EPOCH (seconds
# since 1970-01-01 UTC) in the caller's scope, or stops with the heading
# that CHANGELOG.md lacks.
function(scheda_release_date)
  set(format ${PROJECT_SOURCE_DIR}/packaging/release-heading.sh)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${format})
  # The heading's pattern and form, each from the one line of the helper
  # that sets it.
  file(STRINGS ${format} pattern REGEX "^release_heading='.*'$")
  string(REGEX REPLACE "^release_heading='(.*)'$" "\\1" pattern "${pattern}")
  file(STRINGS ${format} form REGEX "^release_form='.*'$")
  string(REGEX REPLACE "^release_form='(.*)'$" "\\1" form "${form}")
  string(REPLACE VERSION ${PROJECT_VERSION} form "${form}")
  file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md headings REGEX "${pattern}")
  set(found "")
  foreach(heading IN LISTS headings)
    if(heading MATCHES "${pattern}" AND CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
      set(found ${heading})
      break()
    endif()
  endforeach()
  if(NOT found OR NOT pattern)
    message(FATAL_ERROR
      "CHANGELOG.md has no heading '${form}': "
      "the release date of the version, which the manual page shows and the "
      "packages' time stamps are")
  endif()
  # The groups of the heading found.
  string(REGEX MATCH "${pattern}" found "${found}")
  set(year ${CMAKE_MATCH_2})
  set(date "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
  # Without leading zeros, which math() would read as octal.
  set(numbers ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5} ${CMAKE_MATCH_6})
  list(TRANSFORM numbers REPLACE "^0([0-9])$" "\\1")
  list(POP_FRONT numbers month day hour minute)
  # Days since 1970-01-01 of a date of the Gregorian calendar, counted in
  # years that start on 1 March, so that a leap day ends its year.
  set(march_year ${year})
  if(month LESS_EQUAL 2)
    math(EXPR march_year "${year} - 1")
  endif()
  math(EXPR era "${march_year} / 400")
  math(EXPR year_of_era "${march_year} - ${era} * 400")
  math(EXPR shifted_month "(${month} + 9) % 12")
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR epoch "${days} * 86400 + ${hour} * 3600 + ${minute} * 60")
  set(SCHEDA_RELEASE_DATE ${date} PARENT_SCOPE)
  set(SCHEDA_RELEASE_EPOCH ${epoch} PARENT_SCOPE)
endfunction()
