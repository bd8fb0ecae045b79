# The release for Windows users (target `release`): a portable zip and an installer in build/<target>/release,
# named with the project's version.
set(OMBRIVOX_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
set(OMBRIVOX_RELEASE_NAME ombrivox-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
add_custom_target(release
    COMMAND ${CMAKE_COMMAND} -E make_directory ${OMBRIVOX_RELEASE_DIR}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/package ${PROJECT_VERSION} ${CMAKE_SYSTEM_PROCESSOR} $<TARGET_FILE:ombrivox>
            ${OMBRIVOX_FFMPEG_DIR} ${OMBRIVOX_RELEASE_DIR} $<TARGET_FILE:ombrivox_cli>
    DEPENDS ombrivox ombrivox_cli
    COMMENT "Packaging ${OMBRIVOX_RELEASE_NAME}"
    VERBATIM)
