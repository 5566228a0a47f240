# The files a user picks, below both the grid's exports and the reports': file dialogs, writing
# an export under a temporary name with a progress window, and a workbook written row by row.
target_sources(quendal-widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FileDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsxBook.cpp
)
