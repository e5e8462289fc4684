#pragma once
// The names that output paths are built from: the output root of
// config/input_sketch.conf and the current sketch name.

#include <cstddef>
#include <string>

// Output root folder, ending in "/" or "\\" once set. Every result path begins with it.
extern std::string output_root;
// Name of the current sketch; meaningful only while current_sketch_cstr is not null.
extern std::string current_sketch_name;
// Null while no sketch name is set, else current_sketch_name's characters. Readers test
// and read this pointer; whoever assigns current_sketch_name sets it again afterwards.
extern const char* current_sketch_cstr;

// The longest file name the file system of the output root takes (pathconf's
// _PC_NAME_MAX there, else in the working folder while the root does not exist yet, else
// NAME_MAX), in bytes.
std::size_t longest_output_file_name();

// The ending of the longest name made of an image's stem: the picture of the extracted
// network in the image's folder below the output root, <stem>/<stem> + this.
constexpr const char* network_picture_ending = "_graph_topological_with_non_manifols_and_split.svg";

// An image's stem: the name of the file `path` names, without its folder and from its
// last '.' on ("in/cat.png" gives "cat", "a.b.png" "a.b", ".png" ""). The bytes stay as
// they are: a name that is not UTF-8 makes the same folder and files.
std::string image_stem_of(const std::string& path);

// Why `stem`, an image's file name without its folder and extension, cannot name the
// folder of the image's results below the output root and the files in it: "" when it is
// a plain file name, else the rest of a sentence that follows the stem (" is empty",
// " is not a file name" for "." and "..", " holds a path separator", " holds a NUL
// byte", " is 300 bytes long, ..." naming the limit). "." and ".." name the root and its
// parent; a '/' or '\\' (a separator where the file was written) leads elsewhere; a stem
// that leaves no room in a file name (255 bytes on most file systems; the one of the
// output root decides) for network_picture_ending and the temporary file a picture is
// written through gives no picture.
std::string image_stem_refusal(const std::string& stem);

// The stem as a message shows it: quoted, control bytes as \xNN, cut after 60 bytes.
std::string quoted_stem(const std::string& stem);

// Sets the current sketch name and its pointer.
void set_current_sketch(const std::string& name);
// Unsets the current sketch name.
void clear_current_sketch();

// Reads config/input_sketch.conf (output root, a count N, then N sketch names): sets
// output_root (with "/" appended when it ends in neither "/" nor "\\") and, when N is
// not zero, the first name as the current sketch. A missing file or an empty first word
// gives the output root "./" and a message on standard error; a missing count leaves
// no sketch name set.
void read_input_sketch_conf(const char* path = "config/input_sketch.conf");
