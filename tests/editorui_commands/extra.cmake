# Qt widget tests: real widgets on the offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
target_link_libraries(${target} PRIVATE EditorUI Qt6::Test Qt6::Widgets)
