// The About window's texts and centring rule are constants in About.h.
