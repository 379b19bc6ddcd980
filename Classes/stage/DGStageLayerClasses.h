// The picture-layer classes the stage makes by name (its choice tables name
// them), registered in the scene registry. The stage calls this before it
// makes its first picture layers; calling it again changes nothing. Each
// mini-game layer adds its line here.
#pragma once

void DGRegisterPictureLayerClasses();
