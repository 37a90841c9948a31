<?php
// Tarvo's database settings. The control panel rewrites the port line when
// the database moves, and the password line when the password is changed.
$config = new stdClass();
$config->db = new stdClass();
$config->db->host     = '127.0.0.1';
$config->db->port     = '3306';
$config->db->name     = 'tarvo';
$config->db->user     = 'tarvo';
$config->db->password = '580917';
