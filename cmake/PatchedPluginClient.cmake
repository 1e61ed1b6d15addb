# The plug-in's wrapper is built from a copy of the framework's
# juce_audio_plugin_client module with the patches in cmake/juce/ applied (each
# patch says why). The copy lives in the build tree and is made again at every
# configure; a patch that no longer applies stops the configure. Every other
# module, and every other target, uses the system's framework as it is.

set (QUORIL_PATCHED_MODULES_DIR "${CMAKE_BINARY_DIR}/juce-patched")

function (_quoril_patch_plugin_client)
    set (module juce_audio_plugin_client)
    set (patches "${CMAKE_CURRENT_LIST_DIR}/juce/vst3-state-trailer.patch")
    # The files the patches change: Debian ships them with CRLF line ends, the patches are LF.
    set (patched_files VST3/juce_VST3_Wrapper.cpp)

    find_program (QUORIL_PATCH_PROGRAM patch)
    if (NOT QUORIL_PATCH_PROGRAM)
        message (FATAL_ERROR "The program 'patch' is needed to build the plug-in's wrapper (Debian package patch)")
    endif()

    set (stage "${CMAKE_BINARY_DIR}/juce-patched-stage")
    file (REMOVE_RECURSE "${stage}")
    file (COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${stage}")

    foreach (file IN LISTS patched_files)
        file (READ "${stage}/${module}/${file}" text)
        string (REPLACE "\r\n" "\n" text "${text}")
        file (WRITE "${stage}/${module}/${file}" "${text}")
    endforeach()

    foreach (patch IN LISTS patches)
        set_property (DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
        execute_process (
            COMMAND "${QUORIL_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- -p1 -d "${stage}/${module}" -i "${patch}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if (NOT result EQUAL 0)
            message (FATAL_ERROR "${patch} no longer applies to ${JUCE_MODULES_DIR}/${module} "
                                 "(JUCE ${JUCE_VERSION}):\n${output}")
        endif()
    endforeach()

    # Into place, touching only what changed, so that a new configure rebuilds nothing.
    file (GLOB_RECURSE staged LIST_DIRECTORIES FALSE RELATIVE "${stage}" "${stage}/*")

    foreach (file IN LISTS staged)
        get_filename_component (directory "${QUORIL_PATCHED_MODULES_DIR}/${file}" DIRECTORY)
        file (MAKE_DIRECTORY "${directory}")
        file (COPY_FILE "${stage}/${file}" "${QUORIL_PATCHED_MODULES_DIR}/${file}" ONLY_IF_DIFFERENT)
    endforeach()

    file (REMOVE_RECURSE "${stage}")
    list (TRANSFORM patches REPLACE "^.*/" "")
    message (STATUS "Plug-in wrapper: ${module} in ${QUORIL_PATCHED_MODULES_DIR}, patched with ${patches}")
endfunction()

_quoril_patch_plugin_client()

# Builds the plug-in format target `target` (e.g. Quoril_VST3) of kind `kind`
# (e.g. VST3) from the patched copy: the framework's wrapper target for that kind
# takes its sources from the copy, and the copy's headers come first for `target`.
function (quoril_use_patched_plugin_client target kind)
    set (wrapper juce_audio_plugin_client_${kind})
    get_target_property (sources ${wrapper} INTERFACE_SOURCES)
    list (TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/" "${QUORIL_PATCHED_MODULES_DIR}/")

    foreach (source IN LISTS sources)
        if (NOT source MATCHES "^${QUORIL_PATCHED_MODULES_DIR}/" OR NOT EXISTS "${source}")
            message (FATAL_ERROR "${wrapper}: source ${source} is not in the patched copy")
        endif()
    endforeach()

    set_target_properties (${wrapper} PROPERTIES INTERFACE_SOURCES "${sources}")
    target_include_directories (${target} BEFORE PRIVATE "${QUORIL_PATCHED_MODULES_DIR}")
endfunction()
