# Part of the installer's build (cmake/VormelinWindowsInstaller.cmake): the
# staged installation made ready and listed for NSIS.
#
#   cmake -DSTAGE=... -DLISTS=... -DSTRIP=... -DPYTHON3=... -DSOURCE=... -P VormelinWindowsStage.cmake

cmake_minimum_required(VERSION 3.25)

# The DLLs come unstripped (Debian's libstdc++-6.dll is 24 MB so, 2 MB
# stripped); the programs are stripped by the install.
file(GLOB dlls ${STAGE}/bin/*.dll)
foreach(dll IN LISTS dlls)
  execute_process(COMMAND ${STRIP} --strip-unneeded ${dll} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${dll}")
  endif()
endforeach()

# The README as a page of its own, with its pictures.
execute_process(COMMAND ${PYTHON3} -c "
import markdown, sys
text = open(sys.argv[1], encoding='utf-8').read()
body = markdown.markdown(text, extensions=['tables', 'fenced_code', 'toc'])
sys.stdout.write('<!DOCTYPE html>\\n<html lang=\"zh-CN\">\\n<head>\\n<meta charset=\"utf-8\">\\n'
                 '<title>Vormelin</title>\\n<style>body { max-width: 60em; margin: auto; font-family: sans-serif; }'
                 ' pre, code { font-family: monospace; } table { border-collapse: collapse; }'
                 ' td, th { border: 1px solid #ccc; padding: 0.2em 0.5em; }</style>\\n</head>\\n<body>\\n')
sys.stdout.write(body)
sys.stdout.write('\\n</body>\\n</html>\\n')
" ${SOURCE}/README.md OUTPUT_FILE ${STAGE}/README.html RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot write ${STAGE}/README.html from ${SOURCE}/README.md: is python3-markdown installed?")
endif()
file(GLOB pictures ${SOURCE}/docs/*.png)
file(COPY ${pictures} DESTINATION ${STAGE}/docs)

# files.nsh installs every staged file; uninstall.nsh deletes each of them and
# then each folder, deepest first, where it is left empty.
file(GLOB_RECURSE files RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
set(install_lines "")
set(uninstall_lines "")
set(folders "")
set(current "-")
foreach(file IN LISTS files)
  get_filename_component(folder ${file} DIRECTORY)
  string(REPLACE "/" "\\" windows_folder "${folder}")
  string(REPLACE "/" "\\" windows_file "${file}")
  if(NOT folder STREQUAL current)
    if(folder)
      string(APPEND install_lines "SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
    else()
      string(APPEND install_lines "SetOutPath \"$INSTDIR\"\n")
    endif()
    set(current ${folder})
    while(folder AND NOT folder IN_LIST folders)
      list(APPEND folders ${folder})
      get_filename_component(folder ${folder} DIRECTORY)
    endwhile()
  endif()
  string(APPEND install_lines "File \"${STAGE}/${file}\"\n")
  string(APPEND uninstall_lines "Delete \"$INSTDIR\\${windows_file}\"\n")
endforeach()
# Deepest first: a folder sorts after the folders it is in, so reversed order does.
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" windows_folder "${folder}")
  string(APPEND uninstall_lines "RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()
file(WRITE ${LISTS}/files.nsh "${install_lines}")
file(WRITE ${LISTS}/uninstall.nsh "${uninstall_lines}")
