#pragma once
#include <string>
#include <vector>

// skinc render FILE NODE OUT.png [options]: draws a node of a skin with the
// program's own element kinds, layout and renderer. The arguments are those
// after "render". Throws SkincError for whatever stops it.
int render_command(const std::vector<std::string>& args);

// The options of render, for skinc's usage text.
extern const char* const render_usage;
