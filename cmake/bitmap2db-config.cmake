# The installed programs, as bitmap2db::bitmap2db, bitmap2db::bitmap2db-check,
# bitmap2db::db2bitmap and bitmap2db::img2bitmap, and bitmap2db_add_pictures.
include(${CMAKE_CURRENT_LIST_DIR}/bitmap2db-targets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/bitmap2db_add_pictures.cmake)
