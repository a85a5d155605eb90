"""IEC 61400-1 wind turbine classes and turbulence models, and the library's TURB for them.

- Wind turbine class I, II, III: reference wind speed V_ref 50, 42.5, 37.5 m/s; annual mean
  wind speed at hub height V_ave = 0.2 V_ref (10, 8.5, 7.5 m/s).
- Turbulence category A+, A, B, C: reference turbulence intensity I_ref 0.18, 0.16, 0.14,
  0.12 (the intensity's expected value at 15 m/s).
- Normal turbulence model (NTM): sigma_1 = I_ref (0.75 V_hub + b), b = 5.6 m/s, the 90 %
  quantile of the standard deviation of the longitudinal wind at hub height.
- Extreme turbulence model (ETM): sigma_1 = c I_ref (0.072 (V_ave / c + 3) (V_hub / c - 4)
  + 10), c = 2 m/s.

The wind specification's TURB sets the standard deviation TURB (0.75 UMEAN + 5.6 m/s) of the
generated series, the NTM form; turb_for() gives the TURB that makes it equal a model's
sigma_1 at UMEAN. Class I, category B at 12 m/s: NTM sigma_1 = 2.044 m/s (TURB 0.14),
ETM 3.1226 m/s (TURB 0.2139).
"""

IEC_CLASS = {"I": 50.0, "II": 42.5, "III": 37.5}  # V_ref [m/s]
TURB_CLASS = {"A+": 0.18, "A": 0.16, "B": 0.14, "C": 0.12}  # I_ref
TURB_MODEL = {"NTM": "normal turbulence model", "ETM": "extreme turbulence model"}

NTM_B = 5.6  # m/s
ETM_C = 2.0  # m/s


def _lookup(table, name, what):
    key = str(name).strip().upper()
    if key not in table:
        raise ValueError("%s: expected %s, found \"%s\"" % (what, " | ".join(table), name))
    return key


def v_ref(iec_class):
    """The reference wind speed of a wind turbine class, m/s."""
    return IEC_CLASS[_lookup(IEC_CLASS, iec_class, "IEC_CLASS")]


def v_ave(iec_class):
    """The annual mean wind speed at hub height of a class, 0.2 V_ref, m/s."""
    return 0.2 * v_ref(iec_class)


def i_ref(turb_class):
    """The reference turbulence intensity of a turbulence category."""
    return TURB_CLASS[_lookup(TURB_CLASS, turb_class, "TURB_CLASS")]


def sigma(turb_model, iec_class, turb_class, v_hub):
    """The standard deviation sigma_1 [m/s] of the longitudinal wind at hub speed v_hub.

    iec_class matters to the ETM only (through V_ave) but is checked for both.
    """
    model = _lookup(TURB_MODEL, turb_model, "TURB_MODEL")
    ave = v_ave(iec_class)
    i = i_ref(turb_class)
    if model == "NTM":
        return i * (0.75 * v_hub + NTM_B)
    c = ETM_C
    return c * i * (0.072 * (ave / c + 3.0) * (v_hub / c - 4.0) + 10.0)


def turb_for(turb_model, iec_class, turb_class, umean):
    """The wind specification's TURB for which TURB (0.75 UMEAN + 5.6) is the model's sigma_1."""
    return sigma(turb_model, iec_class, turb_class, umean) / (0.75 * umean + NTM_B)
