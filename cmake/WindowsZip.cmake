# The zip to hand out: the program, stripped of its debugging information,
# and a short README with Windows line ends.
set(kestrix_zip_dir ${PROJECT_BINARY_DIR}/zip)
set(kestrix_zip ${PROJECT_BINARY_DIR}/kestrix-${PROJECT_VERSION}-windows-x86_64.zip)
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/README.txt.in
  ${kestrix_zip_dir}/README.txt @ONLY NEWLINE_STYLE WIN32)
add_custom_command(OUTPUT ${kestrix_zip}
  COMMAND ${CMAKE_STRIP} -o ${kestrix_zip_dir}/kestrix.exe $<TARGET_FILE:kestrix>
  COMMAND ${CMAKE_COMMAND} -E chdir ${kestrix_zip_dir}
          ${CMAKE_COMMAND} -E tar cf ${kestrix_zip} --format=zip kestrix.exe README.txt
  DEPENDS kestrix ${kestrix_zip_dir}/README.txt
  COMMENT "Writing ${kestrix_zip}")
add_custom_target(kestrix_zip ALL DEPENDS ${kestrix_zip})
