// The menu library's scenes in the scene registry, for the libraries below
// it (the stage). The delegate calls this once at launch, before the first
// scene; calling it again changes nothing.
#pragma once

void DGRegisterMenuScenes();
