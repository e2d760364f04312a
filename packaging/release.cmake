# What a release of the project carries besides the programs: its maintainer, its changelog
# (whose top entry gives the release date and must name the project's version), its
# copyright and lintian's overrides in the documentation folders, and the manual pages,
# written at install time for the prefix they are installed under and gzipped as Debian
# installs them.

# The one place of the maintainer: the Debian package's Maintainer field and the signature
# of the changelog's entries.
set(ORBI_PACKAGE_MAINTAINER "orbi743 developers <devel@orbi743.org>" CACHE STRING
    "Maintainer of the Debian package")

find_program(ORBI_GZIP gzip REQUIRED)

set(orbi_changelog_source ${CMAKE_SOURCE_DIR}/packaging/changelog.in)
file(STRINGS ${orbi_changelog_source} orbi_changelog_lines)
list(GET orbi_changelog_lines 0 orbi_changelog_top)
if(NOT orbi_changelog_top MATCHES "^${PROJECT_NAME} \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog.in: no entry at the top: ${orbi_changelog_top}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog.in: the top entry is version ${CMAKE_MATCH_1}, "
                      "the project is version ${PROJECT_VERSION}: add an entry for it")
endif()
# The signature line of the top entry: " -- NAME <MAIL>  Fri, 25 Dec 2026 04:00:00 +0000".
foreach(line IN LISTS orbi_changelog_lines)
  if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(orbi_day ${CMAKE_MATCH_1})
    set(orbi_month_name ${CMAKE_MATCH_2})
    set(orbi_year ${CMAKE_MATCH_3})
    break()
  endif()
endforeach()
if(NOT DEFINED orbi_year)
  message(FATAL_ERROR "packaging/changelog.in: the top entry has no signature line with a date")
endif()
set(orbi_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND orbi_months ${orbi_month_name} orbi_month)
if(orbi_month LESS 0)
  message(FATAL_ERROR "packaging/changelog.in: no month ${orbi_month_name} in the top entry's date")
endif()
math(EXPR orbi_month "${orbi_month} + 1" OUTPUT_FORMAT DECIMAL)
math(EXPR orbi_day "${orbi_day}" OUTPUT_FORMAT DECIMAL)
if(orbi_month LESS 10)
  string(PREPEND orbi_month 0)
endif()
if(orbi_day LESS 10)
  string(PREPEND orbi_day 0)
endif()
# The date of the release, in the manual pages' .TH line (YYYY-MM-DD).
set(ORBI_RELEASE_DATE "${orbi_year}-${orbi_month}-${orbi_day}")

# changelog.gz and copyright, as a native Debian package has them; gzip -n leaves out the
# name and time of the file, so the same sources give the same package.
set(orbi_packaging_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${orbi_changelog_source} ${orbi_packaging_dir}/changelog @ONLY)
execute_process(COMMAND ${ORBI_GZIP} -9n -c ${orbi_packaging_dir}/changelog
                OUTPUT_FILE ${orbi_packaging_dir}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${orbi_packaging_dir}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${PROJECT_NAME})
# The bash completion of the three programs, one file under each name: bash-completion loads
# the file named after the command being completed.
foreach(program orbi743 orbimenu sim743)
  install(FILES ${CMAKE_SOURCE_DIR}/completion/orbi743.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

# Installs the manual page PAGE of the calling folder to man1, gzipped. The page's
# @ORBI_MANUAL_DATE@ and @PROJECT_VERSION@ (its .TH line) and @ORBI_SAMPLE_DIR@ (the folder
# of the sample files under the prefix of this install: /usr/share/orbi743 in the package,
# /usr/local/share/orbi743 for `cmake --install --prefix /usr/local`) are filled in when it
# is installed. Each install writes its pages in a folder of its own in the build folder,
# so installs to different places may run at once.
function(orbi_install_manual_page page)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  install(CODE "
    string(SHA1 orbi_stage \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(orbi_stage \"${CMAKE_BINARY_DIR}/manual-pages/\${orbi_stage}\")
    set(ORBI_MANUAL_DATE \"${ORBI_RELEASE_DATE}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(ORBI_SAMPLE_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}\")
    configure_file(\"${source}\" \"\${orbi_stage}/${page}\" @ONLY)
    execute_process(COMMAND \"${ORBI_GZIP}\" -9n -c \"\${orbi_stage}/${page}\"
                    OUTPUT_FILE \"\${orbi_stage}/${page}.gz\" COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL \"\${orbi_stage}/${page}.gz\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
    file(REMOVE_RECURSE \"\${orbi_stage}\")
  ")
endfunction()

# Installs the program TARGET to bin/. A stripped install (`cmake --install --strip`, and
# CPack, which strips the package's programs) also drops the sections that say nothing at run
# time (.comment, .note), as Debian strips its programs.
function(orbi_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(installed \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              --strip-unneeded
                              \"\$ENV{DESTDIR}${installed}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  ")
endfunction()
