// What the processor offers beyond the x86-64 baseline, asked once. Code built for more than the
// baseline (functions with target attributes) runs only where these say so; elsewhere, and on
// processors other than x86-64, they are false and the plain loops run.
#pragma once

bool CpuHasSsse3();
bool CpuHasSse41();
bool CpuHasAvx2();
