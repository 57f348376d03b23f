# Facilities of the page besides the commands: HTTP client, SQL over SQLite, window operations.
add_library(kelvora_facilities STATIC
  platform/linux/facilities_linux.cpp
)
target_link_libraries(kelvora_facilities PUBLIC kelvora_mainloop)
