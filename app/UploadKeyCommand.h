#pragma once

// `vidlark --set-upload-key` stores the upload key for the configured upload
// service in the desktop's secret store, read as one line from standard
// input (never from the command line, where every user's process list would
// show it); `vidlark --forget-upload-key` removes it. Returns the exit code,
// or -1 when the arguments ask for neither.
int runUploadKeyCommand(int argc, char** argv);
