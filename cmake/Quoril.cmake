# Helpers shared by the targets that build on the plug-in's code.

# Links a test, benchmark or tool against the plug-in's static shared-code
# library. JUCE links its modules PRIVATE into that library, so the consumer
# borrows the include directories and definitions instead of compiling JUCE again.
function (quoril_use_shared_code target)
    target_link_libraries (${target} PRIVATE Quoril)
    target_include_directories (${target} PRIVATE
        $<TARGET_PROPERTY:Quoril,INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PRIVATE
        $<TARGET_PROPERTY:Quoril,COMPILE_DEFINITIONS>)
endfunction()

include (${CMAKE_CURRENT_LIST_DIR}/PatchedPluginClient.cmake)
