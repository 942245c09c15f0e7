// The settings pass: the project settings read from the session, with the viewer preferences laid over them.
#pragma once

class TfrmMain;
struct ProjectSettings;

// Extracts the settings file of "Session1" into the temporary directory, reads it into settings, deletes it and
// lays the viewer preferences over the choosable settings. Extraction errors propagate.
void ReadProjectSettings(TfrmMain& host, ProjectSettings& settings);
