// The host window's look as the host object's settings and the system give it, for its creation and the show loop.
#pragma once

#include "host/HostPlacement.h"

class TfrmMain;

HostLook LookOf(const TfrmMain& host);
