# JUCE from Debian, compiled exactly once into the static library gl_juce that
# every target links.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(GL_SYSLIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisfile vorbisenc ogg libcurl alsa freetype2 fontconfig gl libpng libjpeg zlib x11 jack)

# Patched JUCE modules: the module is copied into the build tree, the patch kept in
# cmake/patches is applied to the copy, and gl_juce compiles the copy instead of the
# installed module source (the headers stay the installed ones, so a patch changes
# source files only).
function(gl_patch_juce_module module patch what)
    set(patch_file ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/${patch})
    set(patched ${CMAKE_BINARY_DIR}/juce_patched/${module})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patch_file})
    file(SHA256 ${patch_file} patch_hash)
    set(stamp ${patched}/.patched-${patch_hash})
    if(NOT EXISTS ${stamp})
        file(REMOVE_RECURSE ${patched})
        file(COPY ${JUCE_MODULES_DIR}/${module} DESTINATION ${CMAKE_BINARY_DIR}/juce_patched)
        find_program(GL_PATCH_PROGRAM patch REQUIRED)
        execute_process(COMMAND ${GL_PATCH_PROGRAM} -p1 --batch --forward --silent -i ${patch_file}
            WORKING_DIRECTORY ${patched} RESULT_VARIABLE patch_result)
        if(NOT patch_result EQUAL 0)
            message(FATAL_ERROR "The ${what} patch does not apply to ${JUCE_MODULES_DIR}/${module}")
        endif()
        file(TOUCH ${stamp})
    endif()
    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/${module}/" "${patched}/")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()

# JUCE's MP3 reader with bound checks on its intensity-stereo step; valid files decode
# exactly as before.
gl_patch_juce_module(juce_audio_formats juce_mp3_intensity_stereo_bounds.patch "MP3 reader")
# The known-plug-in list read from its XML in one pass instead of a search of the whole
# list per entry; the list it builds is the same.
gl_patch_juce_module(juce_audio_processors juce_known_plugin_list_one_pass.patch "plug-in list")

add_library(gl_juce STATIC)
target_link_libraries(gl_juce
    PRIVATE
        juce::juce_core juce::juce_events juce::juce_data_structures
        juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
        juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
        juce::juce_audio_processors juce::juce_audio_utils juce::juce_dsp
        juce::juce_opengl juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        PkgConfig::GL_SYSLIBS Threads::Threads ${CMAKE_DL_LIBS} rt)

target_compile_definitions(gl_juce PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_AU=0
    JUCE_PLUGINHOST_LADSPA=0 # no state or editor a chain could keep
    JUCE_PLUGINHOST_LV2=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_XSHM=1
    JUCE_USE_XRENDER=1
    JUCE_USE_XCURSOR=1
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1)

# Consumers see the module headers and definitions but compile none of the sources.
target_include_directories(gl_juce INTERFACE
    $<TARGET_PROPERTY:gl_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(gl_juce INTERFACE
    $<TARGET_PROPERTY:gl_juce,COMPILE_DEFINITIONS>)
target_compile_options(gl_juce PRIVATE -w)
# JUCE's text-to-number reading (strings, var, XML attributes) accumulates digits and exponents
# in int: with -fwrapv an absurd number read from a file wraps instead of being undefined.
get_target_property(gl_juce_core_sources juce_core INTERFACE_SOURCES)
set_source_files_properties(${gl_juce_core_sources} PROPERTIES COMPILE_OPTIONS -fwrapv)
if(GL_SANITIZE)
    # Undefined-behaviour checks are for our code; JUCE's own sources get AddressSanitizer only.
    target_compile_options(gl_juce PRIVATE -fno-sanitize=undefined)
endif()
if(GL_BUILD_FUZZ)
    # Coverage feedback and both sanitizers reach into JUCE's sources (strings, trees, number
    # reading, decoders) as well; array indexes are checked too, as decoders keep their work
    # arrays side by side inside one object.
    # Two checks stay off for JUCE's sources only: its channel types count discrete channels
    # past the enumeration by design (up to 1024), and its number-to-text conversion casts a
    # double to int before testing it (x86 gives INT_MIN for NaN; the text is still "nan"); and
    # the C libraries of its LV2 host (serd, sord) call their callbacks through pointers that take
    # a void* where the callback takes its own handle type.
    target_compile_options(gl_juce PRIVATE -fsanitize=fuzzer-no-link,address,undefined,array-bounds
                                           -fno-sanitize=enum,float-cast-overflow,function
                                           -fno-sanitize-recover=undefined,array-bounds)
endif()
set_target_properties(gl_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
