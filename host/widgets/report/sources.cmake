# The report engine of libquendal-widgets: definitions as data, the band layout into a display
# list, the painters (preview, printer, PDF) and the XLSX and DOCX exports.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET GLOBAL xlsxwriter)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
target_sources(quendal-widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DocxExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreparedReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreparedReportFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewPages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrinterSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportDataSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportDefinition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportExpression.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportPainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaitCursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsxExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipArchive.cpp
)
target_link_libraries(quendal-widgets PRIVATE PkgConfig::XLSXWRITER PkgConfig::LIBZIP)
