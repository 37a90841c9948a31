Abc\ <?php
  $config->db->password = get('x'); # set
$config->db->password="two";
$config->db->password = "";
$config->db->password = 'a b';
