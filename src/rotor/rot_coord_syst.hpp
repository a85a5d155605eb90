#pragma once
#include <cstdint>
#include "model/records.hpp"

namespace keldranor {

// Vectors are three floats (x, y, z); matrices nine floats stored column by column.
void CROSS_PRODUCT(const float* a, const float* b, float* c); // c = a x b
void MAT_VEC(const float* M, const float* v, float* w);       // w = M v
void MAT_T_VEC(const float* M, const float* v, float* w);     // w = M^T v

// The rotor frame from XAXIS: e1 along the axis, e2 horizontal in the body frame, e3 = e1 x e2,
// T = [e1 | e2 | e3]. status = -1 (and four console lines) when the axis has no usable
// horizontal projection.
void rot_coord_syst(const RotorData& rotor, float* e1, float* e2, float* e3, float* T,
                    std::int32_t& status);

} // namespace keldranor
