# The data-aware controls of libquendal-widgets: edits, combobox, radio group, grid, navigator,
# query by example, lookup button, information keys and notes.
target_sources(quendal-widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DBComboBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DBEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DBRadioGroup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FetchProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FieldDataLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Glyphs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GridExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GridSortSearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyPress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QInfoAyuda.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QNavegador.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QNotas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QPField.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QSDBQbe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QbeConditions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QbeDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuendalDBgrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordOrder.cpp
)
