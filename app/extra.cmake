# The SDK binding takes its function types and codes from the SDK contract.
target_link_libraries(sharpline_core PUBLIC qxsdk_contract)

# The system-wide arrow-key state reads raw key events through the X input extension.
find_package(X11 REQUIRED COMPONENTS Xi)
target_link_libraries(sharpline_core PRIVATE X11::X11 X11::Xi)

# The "Focus Trend" window plots the focus figures with Qt Charts.
target_link_libraries(sharpline_core PUBLIC Qt6::Charts)
