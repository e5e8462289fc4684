#pragma once
// An image tool that neither program calls: paints the outermost one-pixel frame of an
// image white, so that no stroke touches the border.

// With exactly two arguments (argc 3): reads argv[1] as an 8-bit colour image, paints
// its first and last rows and the first and last pixel of every row white and writes
// the result to argv[2] in the format its extension names. The image is read as
// input_file reads (a FIFO, a device, a socket or a folder is refused before anything is
// read) and written through a replacing_file (a failed write leaves the old file whole,
// or none). Returns 0 on success; 1 with any other argument count, or, with a line on
// standard error naming the file and the reason, when the image cannot be read or
// written ("P: cannot read the image: it is a FIFO (named pipe), not an image file",
// "P: cannot write the image: Permission denied").
int add_white_border(int argc, char** argv);
