# The data-access layer of libquendal-core: values, fields, parameters, datasets, data
# sources, the client dataset, the connection to the application server and the question about
# a record's unsaved changes.
target_sources(quendal-core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ClientDataSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Currency.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Field.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Params.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PendingChanges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrefetchedAnswers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReadAhead.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordConflict.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordMatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RequestReplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScrollBursts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Values.cpp
)
