# The eight native commands: platform-neutral logic in src/commands, Linux bodies in platform/linux.
add_library(kelvora_commands STATIC
  platform/linux/native_commands_linux.cpp
)
target_link_libraries(kelvora_commands PUBLIC kelvora_mainloop)
