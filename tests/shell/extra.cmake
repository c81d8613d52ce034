# The shell's Qt pieces (single instance, safe start) run in process on the
# offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Test Widgets Network)
target_link_libraries(${target} PRIVATE TavrinShell Qt6::Test Qt6::Widgets Qt6::Network)
